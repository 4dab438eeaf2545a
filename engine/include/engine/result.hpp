#pragma once
// A value or the text of why there is none, for calls that report failure instead of throwing.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace engine {

template <class T>
class Result {
public:
    static Result Success(T value) {
        Result result;
        result.value_.emplace(std::move(value));
        return result;
    }
    static Result Failure(std::string error) {
        Result result;
        result.error_ = error.empty() ? std::string("unknown error") : std::move(error);
        return result;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Asking a failure for its value is a bug in the caller: it stops the program with the error text
    // rather than reading an empty value.
    const T& value() const& { return Checked(); }
    T& value() & { return const_cast<T&>(Checked()); }
    // By value, so a reference to the value of a temporary result cannot dangle.
    T value() && { return std::move(const_cast<T&>(Checked())); }
    T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
    T value_or(T fallback) && { return value_ ? std::move(*value_) : std::move(fallback); }

    // Empty on success.
    const std::string& error() const { return error_; }

private:
    Result() = default;

    const T& Checked() const {
        if (!value_) {
            std::fprintf(stderr, "value() of a failed result: %s\n", error_.c_str());
            std::abort();
        }
        return *value_;
    }

    std::optional<T> value_;
    std::string error_;
};

}  // namespace engine
