#pragma once
// The host's own errors: what a command refuses before it does its work (an option, a
// value, a profile or a module that does not do). They are the platform's Exception, so
// that the one boundary of every command (CommandLine.h) handles them with the others.
#include "platform/core/Exception.h"

ORV_EXCEPTION_CLASS(EHostError, Exception);
