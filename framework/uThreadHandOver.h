// Calls handed to another thread through Qt's queues. Qt orders such a call with the
// sender's work before it (and, when the sender waits, with the sender's work after it)
// through locks inside its own library, which a ThreadSanitizer build cannot see: Qt is not
// built for it. In that build the wrapper states the same order; in any other it adds nothing.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define QUAYHOST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUAYHOST_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUAYHOST_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace HandOver {

// Everything this thread did before Released(key) happens before whatever a thread does
// after a later Acquired(key).
inline void Released(const void* key) {
#ifdef QUAYHOST_THREAD_SANITIZER
  __tsan_release(const_cast<void*>(key));
#else
  (void)key;
#endif
}

inline void Acquired(const void* key) {
#ifdef QUAYHOST_THREAD_SANITIZER
  __tsan_acquire(const_cast<void*>(key));
#else
  (void)key;
#endif
}

}  // namespace HandOver

// A call for Qt's queue, keyed by its own address. Qt moves it into the queued call's
// storage last, so the release there covers everything the sender wrote, that storage
// included; the receiving thread acquires before the call runs and releases after it, for
// whichever thread frees the storage (it acquires in the destructor) and for a sender that
// waits for the call (through its reply key).
template <class TCall>
class TOrderedCall {
public:
  TOrderedCall(TCall call, const void* replyKey) : FCall(std::move(call)), FReplyKey(replyKey) {
    HandOver::Released(this);
  }
  TOrderedCall(TOrderedCall&& other) noexcept(std::is_nothrow_move_constructible_v<TCall>)
      : FCall(std::move(other.FCall)), FReplyKey(other.FReplyKey) {
    HandOver::Released(this);
  }
  TOrderedCall(const TOrderedCall& other) : FCall(other.FCall), FReplyKey(other.FReplyKey) { HandOver::Released(this); }
  TOrderedCall& operator=(const TOrderedCall&) = delete;
  TOrderedCall& operator=(TOrderedCall&&) = delete;
  ~TOrderedCall() { HandOver::Acquired(this); }

  // The call must not throw: nothing on Qt's side could catch it.
  void operator()() noexcept {
    HandOver::Acquired(this);
    const void* replyKey = FReplyKey;
    FCall();
    if (replyKey) HandOver::Released(replyKey);
    HandOver::Released(this);  // last: nothing of this object is touched after it
  }

private:
  TCall FCall;
  const void* FReplyKey;
};

// QMetaObject::invokeMethod(receiver, call, type) with the hand-over ordered as above.
// Returns false when Qt could not deliver the call (as invokeMethod does).
template <class TCall>
bool invokeOrdered(QObject* receiver, TCall call, Qt::ConnectionType type) {
  const bool waits = type == Qt::BlockingQueuedConnection;
  char replyKey = 0;  // only its address is used, while this call waits
  const bool delivered =
      QMetaObject::invokeMethod(receiver, TOrderedCall<TCall>(std::move(call), waits ? &replyKey : nullptr), type);
  if (waits) HandOver::Acquired(&replyKey);
  return delivered;
}
