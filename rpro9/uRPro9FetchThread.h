// The thread a bulk reader fetches its next block on while the current one is read. It is
// kept for the reader's life: a lookup executed thousands of times in a run would
// otherwise start a thread for every block.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TRPro9FetchThread {
public:
  TRPro9FetchThread() = default;
  ~TRPro9FetchThread();
  TRPro9FetchThread(const TRPro9FetchThread&) = delete;
  TRPro9FetchThread& operator=(const TRPro9FetchThread&) = delete;

  // Runs the job on the thread; the one before must have been taken or dropped. Without
  // a thread to spare, the job runs when it is taken.
  void Start(std::function<short()> job);
  // Whether a job was started and its result not yet taken or dropped.
  bool Pending() const { return FPending; }
  // Waits for the job's end and gives its result.
  short Take();
  // Waits for the job's end, if one runs, and forgets its result.
  void Drop();

private:
  void Run();
  void WaitForJob();

  bool FPending = false;  // the caller's side only
  bool FInline = false;   // no thread could be started: jobs run in Take
  std::function<short()> FInlineJob;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::function<short()> FJob;  // guarded by FMutex
  bool FDone = true;
  bool FQuit = false;
  short FResult = 0;
  std::thread FThread;
};
