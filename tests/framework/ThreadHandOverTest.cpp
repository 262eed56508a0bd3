// Calls handed from a worker thread to the main thread through Qt's queues: each runs
// once, on the receiver's thread, sees what the worker wrote before handing it over, and a
// waiting worker sees what the call wrote. Plain (unguarded) data on purpose: in the
// thread-sanitised run any gap in that order is a report, which fails the run.
#include "framework/uThreadHandOver.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace {

struct TPayload {
  QString Sent;
  QString Seen;
  QString Answer;
  QThread* RanOn = nullptr;
  int Runs = 0;
};

// Delivers the calls posted to the main thread until done() holds (or a minute passed).
// Straight from the queue, as a stop does, not through the event loop: its wake-up
// through a descriptor would order the hand-over by itself.
template <typename TDone>
bool DeliverUntil(TDone done) {
  const QDeadlineTimer deadline(60'000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    std::this_thread::yield();
  }
  return done();
}

TEST(ThreadHandOverTest, WorkerCallsReachTheMainThreadInOrder) {
  const struct {
    const char* Name;
    Qt::ConnectionType Type;
  } cases[] = {
      {"waiting for the call", Qt::BlockingQueuedConnection},
      {"queued without waiting", Qt::QueuedConnection},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    QObject receiver;
    TPayload payload;
    bool delivered = false;
    QString answerSeenByWorker;
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
      payload.Sent = QStringLiteral("records 1-%1").arg(500);
      delivered = invokeOrdered(
          &receiver,
          [&payload] {
            payload.Seen = payload.Sent;
            payload.Answer = QStringLiteral("answered");
            payload.RanOn = QThread::currentThread();
            ++payload.Runs;
          },
          row.Type);
      if (row.Type == Qt::BlockingQueuedConnection) answerSeenByWorker = payload.Answer;
      workerDone.store(true);
    });
    ASSERT_TRUE(DeliverUntil([&] { return workerDone.load() && payload.Runs > 0; }));
    worker.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(payload.Runs, 1);
    EXPECT_EQ(payload.RanOn, receiver.thread());
    EXPECT_EQ(payload.Seen, QStringLiteral("records 1-500"));
    if (row.Type == Qt::BlockingQueuedConnection) {
      EXPECT_EQ(answerSeenByWorker, QStringLiteral("answered"));
    }
  }
}

TEST(ThreadHandOverTest, CallForAReceiverGoneBeforeDeliveryNeverRuns) {
  auto receiver = std::make_unique<QObject>();
  auto ran = std::make_shared<bool>(false);
  std::thread worker([&receiver, ran] {
    invokeOrdered(
        receiver.get(), [ran] { *ran = true; }, Qt::QueuedConnection);
  });
  worker.join();
  receiver.reset();  // takes the pending call with it
  QCoreApplication::processEvents();
  EXPECT_FALSE(*ran);
  EXPECT_EQ(ran.use_count(), 1) << "the pending call was freed, with what it held";
}

}  // namespace
