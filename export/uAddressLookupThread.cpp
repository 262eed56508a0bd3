/*
 * Runs customer address lookups on a worker thread with its own database connection. A caller
 * Submits customer SIDs grouped by address number and gets a ticket. Run takes the requests in
 * order through NextRequest, looks each address number up in one call, and files the answer under
 * that ticket, which Take waits for and removes. One mutex guards the queue, the answers, the
 * recycled addresses and the stop flag, and one condition variable wakes both sides. Addresses
 * handed back through Recycle are freed on the worker the next time it takes a request.
 */
#include "export/uAddressLookupThread.h"

#include "framework/uExceptions.h"
#include "rpro9/uRPro9DBSettings.h"
#include "rpro9/udmRPro9DBAccess.h"
#include "rpro9/udmRPro9DBCustomer.h"

// std::thread copies the path and file name it is given, so the settings object can go once the
// constructor returns.
TAddressLookupThread::TAddressLookupThread(const TRPro9DBSettings& settings, std::function<bool()> stopRequested)
    : FThread(&TAddressLookupThread::Run, this, settings.AppDataPath(), settings.GetConfigFilename(),
              std::move(stopRequested)) {}

TAddressLookupThread::~TAddressLookupThread() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The flag is set under the lock so that NextRequest's wait cannot miss it, and join waits for
    // the batch already running.
    FStopping = true;
  }
  FChanged.notify_all();
  FThread.join();
}

TAddressLookupThread::TTicket TAddressLookupThread::Submit(TRequest request) {
  TTicket ticket = 0;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Tickets start at 1, so 0 is never handed out.
    ticket = ++FLastTicket;
    FRequests.push_back({ticket, std::move(request)});
  }
  FChanged.notify_all();
  return ticket;
}

std::vector<TAddressLookupThread::TFound> TAddressLookupThread::Take(TTicket ticket) {
  std::unique_lock<std::mutex> lock(FLock);
  // Blocks until this ticket is answered, so a ticket that was never submitted, or one already
  // taken, waits forever.
  FChanged.wait(lock, [this, ticket] { return FAnswers.count(ticket) != 0; });
  const auto it = FAnswers.find(ticket);
  TAnswer answer = std::move(it->second);
  FAnswers.erase(it);
  lock.unlock();
  if (answer.Error) throw ERPro9DBError(*answer.Error);
  return std::move(answer.Found);
}

void TAddressLookupThread::Recycle(std::vector<std::unique_ptr<TRPro9CustAddress>> addresses) {
  std::lock_guard<std::mutex> lock(FLock);
  for (auto& address : addresses) FRecycled.push_back(std::move(address));
}

std::optional<TAddressLookupThread::TQueued> TAddressLookupThread::NextRequest() {
  std::vector<std::unique_ptr<TRPro9CustAddress>> recycled;
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return FStopping || !FRequests.empty(); });
  // The recycled addresses are moved out under the lock and freed after it is released, so the
  // freeing never holds up a caller.
  recycled.swap(FRecycled);
  // A stop wins over waiting requests, and those requests get no answer.
  if (FStopping) return std::nullopt;
  TQueued queued = std::move(FRequests.front());
  FRequests.pop_front();
  lock.unlock();
  recycled.clear();  // outside the lock
  return queued;
}

void TAddressLookupThread::Answer(TTicket ticket, TAnswer answer) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FAnswers.emplace(ticket, std::move(answer));
  }
  FChanged.notify_all();
}

void TAddressLookupThread::Run(QString appDataPath, QString iniFilename, std::function<bool()> stopRequested) {
  // The connection belongs to this thread: made, used and closed here only.
  std::optional<QString> failure;
  std::unique_ptr<TdmRPro9DBAccess> database;
  std::unique_ptr<TdmRPro9DBCustomer> customers;
  try {
    database = std::make_unique<TdmRPro9DBAccess>();
    customers = std::make_unique<TdmRPro9DBCustomer>();
    database->SetAppDataPath(appDataPath);
    database->SetAppIniFilename(iniFilename);
    database->SetStopRequested(std::move(stopRequested));
    customers->SetRPro9DB(database.get());
    database->Connect();  // while the selection opens on the main connection
  } catch (const std::exception& error) {
    failure = ExceptionText(error);
  }
  while (std::optional<TQueued> queued = NextRequest()) {
    TAnswer answer;
    try {
      // A connection that failed fails only the batches that need it.
      if (failure && !queued->Request.empty()) throw ERPro9DBError(*failure);
      for (const auto& [number, sids] : queued->Request) {
        TRPro9CustAddressMap found = customers->GetCustAddresses(sids, number);
        for (const QString& sid : sids) {
          const auto it = found.find(sid);
          // Each asked SID gets one entry, in the order asked, with a null Address when the lookup
          // did not return it.
          answer.Found.push_back({sid, number, it == found.end() ? nullptr : std::move(it->second)});
        }
      }
    } catch (const std::exception& error) {
      answer = TAnswer{{}, ExceptionText(error)};
    }
    Answer(queued->Ticket, std::move(answer));
  }
  // The connection is closed on the thread that opened it.
  customers.reset();
  database.reset();
  std::lock_guard<std::mutex> lock(FLock);
  FRecycled.clear();
  FAnswers.clear();  // never taken (a stopped run): freed on the thread that made them
}
