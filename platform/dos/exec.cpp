// Exec (4B00h) and the child's status (4Dh): DOS loads the child into emulated memory (a
// copy of its environment and its own block with a prefix that inherits the handles),
// the child runs as a host process, and its memory and handles go back when it ends.
#include "platform/dos/exec.h"

#include "platform/dos/internal.h"
#include "platform/dos/memory.h"
#include "platform/host/process.h"
#include "platform/machine/internal.h"

#include <string>
#include <vector>

namespace dos
{

using namespace internal;
using machine::FarPointer;
using machine::Peek;
using machine::PeekWord;
using machine::Poke;
using machine::PokeWord;

namespace
{

uint16_t last_status = 0;
StartShortcut start_shortcut = nullptr;

// The strings of an environment block in DOS form, up to the empty one. False when the
// block has no end within 32 KB, as DOS scans it (it need not begin a memory block: a
// new environment may lie inside the program's own block).
bool EnvironmentStrings(uint16_t segment, std::vector<std::string> &out)
{
	out.clear();
	if (segment == 0) {
		return true;
	}
	const uint32_t limit = std::min<uint32_t>(
	    MaxEnvironmentBytes, machine::MemorySize - machine::Linear(segment, 0));
	std::string current;
	for (uint32_t i = 0; i < limit; ++i) {
		const auto c = static_cast<char>(Peek(segment, static_cast<uint16_t>(i)));
		if (c != '\0') {
			current += c;
		} else if (current.empty()) {
			return true;
		} else {
			out.push_back(current);
			current.clear();
		}
	}
	return false;
}

// The command tail split at blanks, as a DOS C start-up splits it.
std::vector<std::string> Arguments(FarPointer tail)
{
	const uint8_t length = Peek(tail.segment, tail.offset);
	std::vector<std::string> args;
	std::string current;
	for (uint16_t i = 1; i <= length; ++i) {
		const auto c =
		    static_cast<char>(Peek(tail.segment, static_cast<uint16_t>(tail.offset + i)));
		if (c == '\r') {
			break;
		}
		if (c == ' ' || c == '\t') {
			if (!current.empty()) {
				args.push_back(current);
				current.clear();
			}
		} else {
			current += c;
		}
	}
	if (!current.empty()) {
		args.push_back(current);
	}
	return args;
}

// The name DOS 4 and later give the child's memory block: its file's base name.
std::string BlockName(std::string_view path)
{
	const std::size_t slash = path.find_last_of("\\/:");
	std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
	name = name.substr(0, std::min(name.find('.'), std::size_t{8}));
	return UpperAscii(name);
}

// The host file of the program, or the DOS error of a start that cannot find it.
Error HostProgram(std::string_view program_path, std::string &host)
{
	bool console = false;
	if (IsDeviceName(program_path, console)) {
		return Error::AccessDenied;
	}
	return Guarded([&]() -> Outcome {
		Resolved res;
		struct stat st {
		};
		if (const Outcome o = ResolveRegularFile(program_path, res, st); !o.ok()) {
			return o;
		}
		host = res.host;
		return Outcome::Ok();
	});
}

// A child loaded into memory: its environment copy and its own block.
struct LoadedChild {
	uint16_t prefix = 0;
	uint16_t environment = 0;
	InheritedHandles handles{};
};

Error Load(std::string_view program_path, const std::string &environment_image, FarPointer tail,
           LoadedChild &child)
{
	const uint16_t parent = CurrentProcess();
	const auto env_paras = static_cast<uint16_t>((environment_image.size() + 15) / 16);
	// Not loaded at all unless the environment and the least the child needs both fit.
	const uint16_t minimum = machine::Settings().dos.child_minimum_paras;
	if (AllocateBlock(0xFFFF, parent).largest_paras < env_paras + 1u + minimum) {
		return Error::InsufficientMemory;
	}
	const Allocation env = AllocateBlock(env_paras, parent);
	if (!env.ok()) {
		return env.error;
	}
	const Allocation largest = AllocateBlock(0xFFFF, parent);
	const Allocation block = largest.largest_paras < minimum
	                             ? Allocation{Error::InsufficientMemory, 0, 0}
	                             : AllocateBlock(largest.largest_paras, parent);
	if (!block.ok()) {
		McbView{static_cast<uint16_t>(env.segment - 1)}.SetOwner(mcb::FreeOwner);
		JoinFreeBlocks();
		return block.error;
	}
	child.prefix = block.segment;
	child.environment = env.segment;
	for (std::size_t i = 0; i < environment_image.size(); ++i) {
		Poke(env.segment, static_cast<uint16_t>(i),
		     static_cast<uint8_t>(environment_image[i]));
	}
	const McbView env_mcb{static_cast<uint16_t>(env.segment - 1)};
	const McbView own_mcb{static_cast<uint16_t>(block.segment - 1)};
	env_mcb.SetOwner(child.prefix);
	own_mcb.SetOwner(child.prefix);
	own_mcb.SetName(BlockName(program_path));

	const uint16_t p = child.prefix;
	for (uint16_t i = 0; i < psp::Length; ++i) {
		Poke(p, i, 0);
	}
	PokeWord(p, psp::Int20, 0x20CD);
	PokeWord(p, psp::TopOfMemory, static_cast<uint16_t>(p + own_mcb.SizeParas()));
	PokeWord(p, psp::ParentPrefix, parent);
	PokeWord(p, psp::EnvironmentSegment, env.segment);
	child.handles = InheritHandles(p);
	const uint8_t length = Peek(tail.segment, tail.offset);
	for (uint16_t i = 0; i <= std::min<uint16_t>(length, 126); ++i) {
		Poke(p, static_cast<uint16_t>(psp::CommandTail + i),
		     Peek(tail.segment, static_cast<uint16_t>(tail.offset + i)));
	}
	Poke(p, static_cast<uint16_t>(psp::CommandTail + 1 + std::min<uint16_t>(length, 126)),
	     '\r');
	return Error::None;
}

// The end of a child: its handles close; its blocks are freed (and joined with the free
// memory around them, as the next allocation would join them), or, when it stays
// resident, its own block is cut to the resident size and all its blocks stay.
void Unload(const LoadedChild &child, bool stays_resident)
{
	ReleaseInherited(child.handles);
	if (stays_resident) {
		const McbView own{static_cast<uint16_t>(child.prefix - 1)};
		if (own.IsValid() && own.Owner() == child.prefix) {
			CutBlock(own, machine::Settings().dos.stay_resident_paras);
		}
		return;
	}
	for (McbView m = FirstMcb(); m.IsValid() && m.segment < TopOfConventionalMemory;) {
		if (m.Owner() == child.prefix) {
			m.SetOwner(mcb::FreeOwner);
		}
		const McbView next = m.Next();
		if (m.Type() == mcb::Last || next.segment <= m.segment) {
			break;
		}
		m = next;
	}
	JoinFreeBlocks();
}

std::string HostCurrentDirectory()
{
	const Drive &d = Drives()[CurrentDrive()];
	return JoinHost(d.root, d.cwd);
}

uint16_t StatusOf(const platform::HostOutcome &outcome, bool stays_resident)
{
	const auto code = static_cast<uint16_t>(outcome.code & 0xFF);
	Termination type = Termination::Normal;
	if (outcome.how == platform::HostEnd::Interrupted) {
		type = Termination::Interrupted;
	} else if (outcome.how == platform::HostEnd::Signalled) {
		type = Termination::CriticalAbort;
	} else if (stays_resident) {
		type = Termination::Resident;
	}
	return static_cast<uint16_t>(static_cast<uint16_t>(type) << 8 | code);
}

} // namespace

Error Exec(std::string_view program_path, FarPointer parameter_block)
{
	EnsureMemory();
	if (Error armed = Error::None; ArmedFailure(machine::Call::Exec, armed)) {
		return armed;
	}
	platform::HostRun run;
	if (const Error e = HostProgram(program_path, run.program); e != Error::None) {
		return e;
	}
	const FarPointer b = parameter_block;
	uint16_t env_segment = PeekWord(b.segment, b.offset);
	if (env_segment == 0) {
		env_segment = PeekWord(CurrentProcess(), psp::EnvironmentSegment);
	}
	if (!EnvironmentStrings(env_segment, run.environment)) {
		return Error::InvalidEnvironment;
	}
	const FarPointer tail =
	    machine::PeekFar(b.segment, static_cast<uint16_t>(b.offset + exec_block::CommandTail));
	run.arguments = Arguments(tail);
	run.directory = HostCurrentDirectory();
	platform::HostRun shortcut = run;
	const bool short_cut = start_shortcut != nullptr && start_shortcut(shortcut);

	// The child's environment copy holds its strings, then the word 1 and its path.
	LoadedChild child;
	if (const Error e =
	        Load(program_path, EnvironmentImage(run.environment, program_path), tail, child);
	    e != Error::None) {
		return e;
	}

	const uint16_t parent = CurrentProcess();
	SetCurrentProcess(child.prefix);
	for (uint16_t h = 0; h < 3; ++h) {
		run.std_fds[h] = HostDescriptor(h);
	}
	if (const machine::ChildHook &hook = machine::internal::ChildRunHook(); hook) {
		run.while_running = [&hook, &child] { hook(child.prefix); };
	}
	platform::HostOutcome outcome;
	if (short_cut) {
		shortcut.std_fds = run.std_fds;
		shortcut.while_running = run.while_running;
		outcome = platform::RunHostProgram(shortcut);
	}
	if (outcome.how == platform::HostEnd::NotStarted) {
		outcome = platform::RunHostProgram(run);
	}
	SetCurrentProcess(parent);

	const bool stays = outcome.how == platform::HostEnd::Exited &&
	                   machine::Settings().dos.stay_resident_paras != 0;
	Unload(child, stays);
	if (outcome.how == platform::HostEnd::NotStarted) {
		return static_cast<Error>(outcome.code);
	}
	last_status = StatusOf(outcome, stays);
	return Error::None;
}

void SetStartShortcut(StartShortcut shortcut)
{
	start_shortcut = shortcut;
}

uint16_t ChildStatus()
{
	const uint16_t status = last_status;
	last_status = 0;
	return status;
}

} // namespace dos
