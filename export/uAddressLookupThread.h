// Address lookups on a connection and a thread of their own, so their round trips
// to the server overlap the reading of the selection instead of adding to it.
#pragma once

#include "rpro9/uRPro9Customer.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TRPro9DBSettings;

class TAddressLookupThread {
public:
  // Customer SIDs by address number.
  using TRequest = std::map<int, QStringList>;
  // One customer asked for; Address is empty when the customer has no such address.
  struct TFound {
    QString CustSID;
    int AddressNumber = 0;
    std::unique_ptr<TRPro9CustAddress> Address;
  };

  // Starts the thread, which connects at once with the settings' INI file. StopRequested
  // (safe to call from any thread) lets a stop cut a lookup the database never answers.
  TAddressLookupThread(const TRPro9DBSettings& settings, std::function<bool()> stopRequested);
  // Stops the thread after the lookup it is running and closes its connection.
  ~TAddressLookupThread();
  TAddressLookupThread(const TAddressLookupThread&) = delete;
  TAddressLookupThread& operator=(const TAddressLookupThread&) = delete;

  // Names one request's answer, so that no batch can be handed another batch's addresses.
  using TTicket = std::uint64_t;
  // Queues the lookups of one batch; they run in the order asked. Returns the ticket that
  // takes their answer. A caller with nothing to ask submits nothing.
  TTicket Submit(TRequest request);
  // Waits for the answer to the request of that ticket, once. Throws ERPro9DBError with the
  // reason when its lookup (or the connection) failed: no answer is then given at all.
  std::vector<TFound> Take(TTicket ticket);
  // Hands back addresses taken earlier, to be freed on the lookup thread that made them:
  // freed by another thread, they cost the allocator several times as much.
  void Recycle(std::vector<std::unique_ptr<TRPro9CustAddress>> addresses);

private:
  struct TAnswer {
    std::vector<TFound> Found;
    std::optional<QString> Error;
  };
  void Run(QString appDataPath, QString iniFilename, std::function<bool()> stopRequested);
  struct TQueued {
    TTicket Ticket = 0;
    TRequest Request;
  };
  // Waits for the next request; empty when stopping.
  std::optional<TQueued> NextRequest();
  void Answer(TTicket ticket, TAnswer answer);

  std::mutex FLock;  // guards everything below but FThread
  std::condition_variable FChanged;
  TTicket FLastTicket = 0;
  std::deque<TQueued> FRequests;
  // Answers not taken yet; one left behind by a stopped run is freed with the thread.
  std::map<TTicket, TAnswer> FAnswers;
  std::vector<std::unique_ptr<TRPro9CustAddress>> FRecycled;
  bool FStopping = false;
  std::thread FThread;  // last: started once everything above exists
};
