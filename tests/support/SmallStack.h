// Running a piece of work on a thread whose stack is deliberately small.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace kestrelvin::testing {

/// Runs `work` on a new thread with a stack of `bytes` and waits for it;
/// false when the thread could not be started.
inline bool RunOnStackOf(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attributes, bytes) == 0 &&
      pthread_create(
          &thread, &attributes,
          [](void* job) -> void* {
            (*static_cast<const std::function<void()>*>(job))();
            return nullptr;
          },
          const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace kestrelvin::testing
