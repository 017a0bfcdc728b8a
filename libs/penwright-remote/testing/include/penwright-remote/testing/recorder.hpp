// Test support: a scripted peer in Python on loopback that answers one connection at a time as it
// is told and reports every byte it received, for the cases where the exact bytes matter.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <platform/process.hpp>

#include "penwright-remote/testing/servers.hpp"

namespace penwright::remote::testing {

// What the peer does on one connection, step by step; it closes the connection after the last.
class Script {
public:
  Script& read(std::size_t n);                 // takes n bytes (fewer when the stream ends)
  Script& until(std::string_view delimiter);   // takes bytes through `delimiter`
  Script& send(std::string_view bytes);
  const std::string& json() const { return json_; }

private:
  std::string json_;
};

class Recorder {
public:
  static std::expected<Recorder, std::string> start(const std::string& address = proxy_address);
  // One peer on proxy_address for the whole test program, started on first use; the error says why
  // it could not start.
  static std::expected<Recorder*, std::string> shared();
  Recorder(Recorder&&) noexcept = default;
  ~Recorder();

  const std::string& address() const { return address_; }
  std::uint16_t port() const { return port_; }
  // Returns once the peer waits for the next connection, which it answers by `script`; false when
  // the peer does not answer.
  [[nodiscard]] bool arm(const Script& script);
  // The bytes that connection sent, once the script has run; none when no one connected.
  std::optional<std::string> received();

private:
  Recorder(platform::Child child, std::string address) : child_(std::move(child)), address_(std::move(address)) {}
  std::string next_line();
  std::optional<platform::Child> child_;
  std::string address_;
  std::uint16_t port_ = 0;
  std::string pending_;
};

}  // namespace penwright::remote::testing
