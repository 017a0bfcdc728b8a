// Plain TOML values: what typed reads return and what edits write.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace toml_edit {

// An edit that cannot be made; the message is what the user sees.
struct EditError {
  std::string message;
};

struct LocalDate {
  int year = 0, month = 0, day = 0;
  friend bool operator==(const LocalDate&, const LocalDate&) = default;
};

// nanosecond keeps the first nine digits of a fraction; later digits are dropped when reading.
struct LocalTime {
  int hour = 0, minute = 0, second = 0, nanosecond = 0;
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

struct LocalDateTime {
  LocalDate date;
  LocalTime time;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// "Z" reads as an offset of 0 minutes.
struct OffsetDateTime {
  LocalDate date;
  LocalTime time;
  int offset_minutes = 0;
  friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

class Value;
using Array = std::vector<Value>;
// A table as a plain value: entries in document order. Standard, dotted and inline tables all read as this.
using TableValue = std::vector<std::pair<std::string, Value>>;

// Index order of Value::Data.
enum class ValueKind { String, Integer, Float, Boolean, OffsetDateTime, LocalDateTime, LocalDate, LocalTime, Array, Table };

class Value {
public:
  using Data = std::variant<std::string, std::int64_t, double, bool, OffsetDateTime, LocalDateTime, LocalDate,
                            LocalTime, Array, TableValue>;

  Value() : data_(std::string()) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::int64_t i) : data_(i) {}
  Value(int i) : data_(std::int64_t{i}) {}
  Value(double f) : data_(f) {}
  Value(bool b) : data_(b) {}
  Value(OffsetDateTime t) : data_(t) {}
  Value(LocalDateTime t) : data_(t) {}
  Value(LocalDate d) : data_(d) {}
  Value(LocalTime t) : data_(t) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(TableValue t) : data_(std::move(t)) {}

  // TOML integers are signed 64-bit: values above 9223372036854775807 are out of range.
  static std::expected<Value, EditError> from_unsigned(std::uint64_t u);

  ValueKind kind() const { return static_cast<ValueKind>(data_.index()); }
  const Data& data() const { return data_; }
  template <class T> const T* get() const { return std::get_if<T>(&data_); }

  // Structural; a NaN float equals nothing, as in IEEE 754.
  friend bool operator==(const Value&, const Value&) = default;

private:
  Data data_;
};

// Shortest text that reads back to the same double, always with a fractional part or exponent ("14.0",
// "1.2000000476837158", "1e+300"); "inf", "-inf", and "nan" for every NaN.
std::string format_float(double f);

}  // namespace toml_edit
