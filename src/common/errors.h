#pragma once

#include <QString>
#include <stdexcept>

// Every error the program raises carries a message text meant for the user; handlers catch
// AppError (or std::exception) and show what() through the error report.
class AppError : public std::runtime_error {
  public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), text(message) {}
    const QString& message() const { return text; }

  private:
    QString text;
};

// A text that does not convert to the wanted type ("'x' is not a valid integer value").
class ConversionError : public AppError {
  public:
    using AppError::AppError;
};

// A member that a reader of a reply needs is not there, or the reply did not parse.
class MissingMemberError : public AppError {
  public:
    using AppError::AppError;
};
