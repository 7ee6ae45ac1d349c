#pragma once
// The system's error classes. Every error is an Exception carrying a message in the
// process code page; the subclasses are the kinds the system tells apart when it
// writes error reports (database engine errors with their entries, OS call errors,
// I/O errors) or when a caller must recognise them (variant and conversion errors,
// arithmetic faults).
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }
    // The class name as the system prints it in error reports ("Exception", "EDBEngineError", ...).
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

#define ORV_EXCEPTION_CLASS(Name, Base)                                                  \
    class Name : public Base {                                                           \
    public:                                                                              \
        using Base::Base;                                                                \
        const char* ClassName() const noexcept override { return #Name; }                \
    }

// A value that cannot be converted (text to number, date text, variant kinds).
ORV_EXCEPTION_CLASS(EConvertError, Exception);
// Variant conversions and operations that the value's kind does not allow.
ORV_EXCEPTION_CLASS(EVariantError, Exception);
// Element access outside an array's bounds, or on a value that is not an array.
ORV_EXCEPTION_CLASS(EVariantIndexError, EVariantError);
// A number too large for the kind it is converted to ("Variant overflow").
ORV_EXCEPTION_CLASS(EVariantOverflowError, EVariantError);
// Arithmetic faults of floating-point and integer computations.
ORV_EXCEPTION_CLASS(EMathError, Exception);
ORV_EXCEPTION_CLASS(EZeroDivide, EMathError);
ORV_EXCEPTION_CLASS(EOverflow, EMathError);
// A list index outside its bounds (string lists, components).
ORV_EXCEPTION_CLASS(EListError, Exception);
// Database errors raised by the data access layer itself (a missing field, a closed data set).
ORV_EXCEPTION_CLASS(EDatabaseError, Exception);
// A property that a class does not publish.
ORV_EXCEPTION_CLASS(EPropertyError, Exception);

// One entry of a database engine error: the engine's (or server's) code and its text.
struct TDBError {
    int ErrorCode = 0;
    int NativeError = 0;
    std::string Message;
};

// An error reported by the database engine or the server behind it, with its entries.
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(std::string message, std::vector<TDBError> errors = {})
        : EDatabaseError(std::move(message)), errors_(std::move(errors)) {
        if (errors_.empty()) errors_.push_back({0, 0, Message()});
    }
    const char* ClassName() const noexcept override { return "EDBEngineError"; }
    int ErrorCount() const noexcept { return static_cast<int>(errors_.size()); }
    const TDBError& Errors(int i) const { return errors_.at(static_cast<size_t>(i)); }
    const std::vector<TDBError>& AllErrors() const noexcept { return errors_; }

private:
    std::vector<TDBError> errors_;
};

// A failed operating-system call, with the system's error number.
class EOSError : public Exception {
public:
    EOSError(std::string message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const noexcept override { return "EOSError"; }
    int ErrorCode;
};

// A failed file operation, with the system's error number.
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const noexcept override { return "EInOutError"; }
    int ErrorCode;
};
