// Interrupt vector 24h: the installed critical-error handler and the loop that asks it.
#include "platform/dos/internal.h"

namespace dos
{

namespace
{

CriticalHandler installed = &DefaultCriticalHandler;

// DOS gives up after the handler has asked for a few repeats.
constexpr int MaxRetries = 3;

} // namespace

CriticalAction DefaultCriticalHandler(CriticalCode, uint8_t)
{
	// The program's own handler never prompts: the operation simply fails.
	return CriticalAction::Fail;
}

CriticalHandler GetCriticalHandler()
{
	return installed;
}

void SetCriticalHandler(CriticalHandler handler)
{
	installed = handler ? handler : &DefaultCriticalHandler;
}

namespace internal
{

void ResetCriticalHandler()
{
	installed = &DefaultCriticalHandler;
}

bool AskCriticalHandler(const Outcome &critical, int retries_so_far, Error &fails_with)
{
	const CriticalAction action = installed(critical.code, critical.drive);
	if (action == CriticalAction::Retry && retries_so_far < MaxRetries) {
		return true;
	}
	if (action == CriticalAction::Ignore) {
		fails_with = Error::FailOnInt24;
	} else {
		fails_with = static_cast<Error>(ToNumber(Error::CriticalBase) +
		                                static_cast<uint16_t>(critical.code));
	}
	return false;
}

} // namespace internal
} // namespace dos
