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
// Errors of automation calls (an empty object, an unknown method name).
ORV_EXCEPTION_CLASS(EOleError, Exception);
// Errors of object creation: "Invalid class string" for an identifier that is not
// registered, and a message naming the library when it cannot be loaded or used.
ORV_EXCEPTION_CLASS(EOleSysError, EOleError);
// A named picture that this program does not carry.
ORV_EXCEPTION_CLASS(EResNotFound, Exception);
// A picture that cannot be read or drawn.
ORV_EXCEPTION_CLASS(EInvalidGraphic, Exception);
// An operation a control does not allow in its state (its own parent, focus while hidden).
ORV_EXCEPTION_CLASS(EInvalidOperation, Exception);

// One entry of a database engine error: the engine's (or server's) code and its text.
struct TDBError {
    int ErrorCode = 0;
    int NativeError = 0;
    std::string Message;
};

// What an engine error means for the work that met it, as the driver that raised it tells
// from the engine's codes: another writer held the database longer than the engine waits
// (the work may be tried again once it is done), or the connection is gone (nothing more
// can be done on it).
enum class TDBFault { None, Busy, ConnectionLost };

// An error reported by the database engine or the server behind it, with its entries.
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(std::string message, std::vector<TDBError> errors = {}, TDBFault fault = TDBFault::None)
        : EDatabaseError(std::move(message)), errors_(std::move(errors)), fault_(fault) {
        if (errors_.empty()) errors_.push_back({0, 0, Message()});
    }
    const char* ClassName() const noexcept override { return "EDBEngineError"; }
    int ErrorCount() const noexcept { return static_cast<int>(errors_.size()); }
    const TDBError& Errors(int i) const { return errors_.at(static_cast<size_t>(i)); }
    const std::vector<TDBError>& AllErrors() const noexcept { return errors_; }
    TDBFault Fault() const noexcept { return fault_; }

private:
    std::vector<TDBError> errors_;
    TDBFault fault_;
};

// The fault of an error: that of an engine error, None for any other.
TDBFault DBFaultOf(const std::exception& e) noexcept;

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

// Every error class of the system, each after the class it derives from. A class that is
// added above is added here too, so that errors of that class keep their class when they
// cross from a loaded library into its caller (RethrowOwnCopy).
#define ORV_EXCEPTION_CLASSES(X)                                                          \
    X(Exception)                                                                         \
    X(EConvertError)                                                                     \
    X(EVariantError)                                                                     \
    X(EVariantIndexError)                                                                \
    X(EVariantOverflowError)                                                             \
    X(EMathError)                                                                        \
    X(EZeroDivide)                                                                       \
    X(EOverflow)                                                                         \
    X(EListError)                                                                        \
    X(EDatabaseError)                                                                    \
    X(EDBEngineError)                                                                    \
    X(EPropertyError)                                                                    \
    X(EOSError)                                                                          \
    X(EInOutError)                                                                       \
    X(EOleError)                                                                         \
    X(EOleSysError)                                                                      \
    X(EResNotFound)                                                                      \
    X(EInvalidGraphic)                                                                   \
    X(EInvalidOperation)

// Rethrows the error being handled as a copy made by this library: an error of the same
// class (for a class of another library, the nearest class of the list above) with the
// same message and the same details (the database engine's entries, the system's error
// number). Anything else that is a std::exception becomes an Exception with its text, and
// what is not even that an Exception that says so. Only inside a catch block.
//
// An error raised in a loaded library is an object of that library's code: its class's
// functions and its text are in the library. A caller that may unload the library while
// the error is on its way (a module freed during unwinding, an automation object
// released in the handler) calls the library through this, so that what reaches its
// handlers is its own.
[[noreturn]] void RethrowOwnCopy();

// Runs call and hands back what it returns; an error it raises leaves as RethrowOwnCopy
// makes it.
template <class Call>
decltype(auto) CallCopyingErrors(Call&& call) {
    try {
        return static_cast<Call&&>(call)();
    } catch (...) {
        RethrowOwnCopy();
    }
}
