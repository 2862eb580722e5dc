/*
 * Marks a child process as taken and drops its three pipe handles.
 */
#include "rpc/rpc.hpp"

namespace varnosil::rpc {

void ChildHandle::Process::take() {
  state = ChildState::Taken;
  in.reset();
  out.reset();
  err.reset();
}

}  // namespace varnosil::rpc
