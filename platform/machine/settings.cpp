// Settings of the emulated machine, its settings from the environment, the armed
// failures and the child run hook.
#include "platform/machine/internal.h"

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace machine
{
namespace
{

MachineSettings settings{};

struct ArmedFailure {
	Call call;
	unsigned calls_left; // calls of the kind still to pass before the one that fails
	uint16_t code;
};
std::vector<ArmedFailure> armed;

ChildHook hook;

// Decimal digits only, at most max_value; nothing else.
std::optional<uint32_t> Decimal(std::string_view text, uint32_t max_value)
{
	if (text.empty() || text.size() > 9) {
		return std::nullopt;
	}
	uint32_t value = 0;
	for (char c : text) {
		if (c < '0' || c > '9') {
			return std::nullopt;
		}
		value = value * 10 + static_cast<uint32_t>(c - '0');
	}
	if (value > max_value) {
		return std::nullopt;
	}
	return value;
}

// "off" or a size in kilobytes.
bool ApplySize(const char *name, bool &present, uint32_t &kb, uint32_t max_kb)
{
	const char *value = std::getenv(name);
	if (value == nullptr) {
		return true;
	}
	const std::string_view text(value);
	if (text == "off") {
		present = false;
		return true;
	}
	const std::optional<uint32_t> size = Decimal(text, max_kb);
	if (!size) {
		return false;
	}
	present = true;
	kb = *size;
	return true;
}

} // namespace

MachineSettings &Settings()
{
	return settings;
}

bool ApplyMachineEnvironment()
{
	bool ok = true;
	// Expanded memory: whole 16 KB pages, at most 32 MB (the 4.0 limit).
	uint32_t ems_kb = settings.ems.total_pages * 16u;
	if (ApplySize("KORVEL_EMS", settings.ems.present, ems_kb, 32768)) {
		settings.ems.total_pages = static_cast<uint16_t>(ems_kb / 16);
	} else {
		ok = false;
	}
	// Extended memory: up to 4 GB less 1 KB, as a 3.0 driver counts it.
	ok = ApplySize("KORVEL_XMS", settings.xms.present, settings.xms.total_kb, 0xFFFFFFu) && ok;
	if (const char *value = std::getenv("KORVEL_DOS"); value != nullptr) {
		const std::string_view text(value);
		const std::size_t dot = text.find('.');
		const auto major = Decimal(text.substr(0, dot), 99);
		// The minor number in hundredths, as DOS counts it: 3.3 is 3.30.
		const std::string_view fraction =
		    dot == std::string_view::npos ? "0" : text.substr(dot + 1);
		auto minor = fraction.size() <= 2 ? Decimal(fraction, 99) : std::nullopt;
		if (minor && fraction.size() == 1) {
			*minor *= 10;
		}
		if (major && minor && *major >= 2) {
			settings.dos.major = static_cast<uint8_t>(*major);
			settings.dos.minor = static_cast<uint8_t>(*minor);
		} else {
			ok = false;
		}
	}
	return ok;
}

void FailCall(Call call, unsigned nth, uint16_t code)
{
	armed.push_back(ArmedFailure{call, nth == 0 ? 0 : nth - 1, code});
}

void SetChildHook(ChildHook new_hook)
{
	hook = std::move(new_hook);
}

void ResetSettings()
{
	settings = MachineSettings{};
	armed.clear();
	hook = nullptr;
}

namespace internal
{

bool TakeFailure(Call call, uint16_t &code)
{
	bool hit = false;
	for (auto it = armed.begin(); it != armed.end();) {
		if (it->call != call) {
			++it;
		} else if (it->calls_left > 0) {
			--it->calls_left;
			++it;
		} else if (!hit) {
			hit = true;
			code = it->code;
			it = armed.erase(it);
		} else {
			++it;
		}
	}
	return hit;
}

const ChildHook &ChildRunHook()
{
	return hook;
}

} // namespace internal
} // namespace machine
