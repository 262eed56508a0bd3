/*
 * Runs one job at a time on a worker thread created on the first Start and hands its result back
 * through a mutex-guarded slot. If the thread cannot be created, jobs run on the caller's thread
 * inside Take.
 */
#include "rpro9/uRPro9FetchThread.h"

#include <system_error>
#include <utility>

TRPro9FetchThread::~TRPro9FetchThread() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FQuit = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TRPro9FetchThread::Start(std::function<short()> job) {
  FPending = true;
  if (!FThread.joinable() && !FInline) {
    try {
      FThread = std::thread(&TRPro9FetchThread::Run, this);
    } catch (const std::system_error&) {
      FInline = true;
    }
  }
  if (FInline) {
    FInlineJob = std::move(job);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FJob = std::move(job);
    // Cleared before the notify, so a following Take waits for this job's result and not the last
    // one's.
    FDone = false;
  }
  FChanged.notify_all();
}

short TRPro9FetchThread::Take() {
  FPending = false;
  // The exchange empties the slot, so a second Take returns 0.
  if (FInline) return FInlineJob ? std::exchange(FInlineJob, nullptr)() : 0;
  WaitForJob();
  return FResult;
}

void TRPro9FetchThread::Drop() {
  if (!FPending) return;
  FPending = false;
  FInlineJob = nullptr;
  if (!FInline) WaitForJob();
}

void TRPro9FetchThread::WaitForJob() {
  std::unique_lock<std::mutex> lock(FMutex);
  FChanged.wait(lock, [this] { return FDone; });
}

void TRPro9FetchThread::Run() {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    FChanged.wait(lock, [this] { return FQuit || FJob; });
    // Quit is checked first, so a job queued alongside it is dropped.
    if (FQuit) return;
    std::function<short()> job = std::move(FJob);
    FJob = nullptr;
    lock.unlock();
    const short result = job();
    lock.lock();
    FResult = result;
    FDone = true;
    FChanged.notify_all();
  }
}
