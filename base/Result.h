#pragma once
// How the core's fallible operations say how they went: a Status (success,
// or the reason of the failure) or a Result<T> (the value, or the reason).
// The reason is the failing layer's description of what went wrong, the
// store or file it concerns included; the caller decides what to show and
// puts its own words around it. Nothing that returns one shows anything.
#include <QString>

#include <optional>
#include <utility>

namespace sabeli {

class Status {
public:
    // Success.
    Status() = default;
    // A failure; an empty reason still fails (with a reason that says so).
    static Status failure(QString reason) {
        Status s;
        s.m_failed = true;
        s.m_reason = reason.isEmpty() ? QStringLiteral("unknown failure") : std::move(reason);
        return s;
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    // Why it failed; empty on success.
    const QString &reason() const { return m_reason; }

private:
    bool m_failed = false;
    QString m_reason;
};

template <typename T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    // Only from a failure: a Result made from a success without a value
    // would be neither.
    Result(Status failure) : m_status(failure.ok() ? Status::failure(QString()) : std::move(failure)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const Status &status() const { return m_status; }
    const QString &reason() const { return m_status.reason(); }

    // The value; only when ok().
    const T &value() const & { return *m_value; }
    T &value() & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    const T *operator->() const { return &*m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

private:
    std::optional<T> m_value;
    Status m_status;
};

} // namespace sabeli
