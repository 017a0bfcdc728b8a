// One visitor for std::visit made of several lambdas.
#pragma once

namespace penwright::app {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace penwright::app
