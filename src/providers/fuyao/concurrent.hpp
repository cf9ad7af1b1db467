#pragma once
// Starts one request of a fan-out on a thread of its own, so the requests of one fetch are in
// flight at the same time without taking pool workers that the fetch itself may be holding.
// When no thread can be started, the call runs on the thread that waits for it instead.

#include <future>
#include <system_error>
#include <type_traits>

namespace providers::fuyao {

template <typename Call>
std::future<std::invoke_result_t<Call>> start_concurrent(Call call) {
  try {
    return std::async(std::launch::async, call);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(call));
  }
}

}  // namespace providers::fuyao
