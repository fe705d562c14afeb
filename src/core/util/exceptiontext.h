#pragma once

#include <QString>

#include <exception>

// The message of a caught exception for a log line: what() of a std::exception, otherwise
// "unknown error".
QString exceptionText(const std::exception_ptr& error);
