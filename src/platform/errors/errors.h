// The error type that handlers throw. It carries the message for the error box and the
// name of its kind, which the "Application Error" box shows.
#pragma once

#include <QString>

#include <stdexcept>

class EError : public std::runtime_error {
public:
    explicit EError(const QString& message, const char* kind = "EError")
        : std::runtime_error(message.toStdString())
        , message_(message)
        , kind_(kind) {}

    QString Message() const { return message_; }
    const char* Kind() const { return kind_; }

private:
    QString message_;
    const char* kind_;
};

// A failure of the database engine or of reading its rows.
class EDatabaseError : public EError {
public:
    explicit EDatabaseError(const QString& message)
        : EError(message, "EDatabaseError") {}
};
