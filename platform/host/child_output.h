// A child's standard output and error passed through the program on their way, so that
// their last lines can be kept (output_tail.h). Only the program's own standard output
// and error that are no terminal pass through: a child that wrote to a terminal still
// sees one (its colours, its line buffering), and what a redirection sends to a file or
// the null device never comes here. Both going to the same file take one pipe, which
// keeps the order the child wrote them in; otherwise each has its own.
#pragma once

#include "platform/host/output_tail.h"

#include <array>
#include <thread>

namespace platform
{

// While on, each child started (process.h) passes its output through, and its last
// lines are kept; turning it on forgets the lines kept so far.
void KeepChildOutput(bool on);

// The last lines of the output of the children started while it was on.
const OutputTail &KeptChildOutput();

namespace internal
{

// One child's passing through. Made with the descriptors the child is to get as its
// standard input, output and error, it replaces those that pass through by a pipe's
// write end (none while KeepChildOutput is off, or when no pipe or thread can be made).
// A thread of its own, which takes no signal, writes what comes on to the descriptor it
// replaced, as it comes; a destination that fails a write is given nothing more, but the
// pipe is still emptied, so that the child does not wait on it.
class ChildOutputTee
{
public:
	explicit ChildOutputTee(std::array<int, 3> &fds);
	~ChildOutputTee();
	ChildOutputTee(const ChildOutputTee &) = delete;
	ChildOutputTee &operator=(const ChildOutputTee &) = delete;

	// Once the child has been started (or failed to start): the program's write ends are
	// closed, so that the passing on ends when the child's do.
	void Start();

	// Once the child has ended: what is in the pipes is passed on, and the passing on
	// ends, even while a process the child left behind still holds a pipe open.
	void Finish();

private:
	struct Stream {
		int read_fd = -1;
		int write_fd = -1;
		int destination = -1;
	};
	void Pump();

	std::array<Stream, 2> streams_{};
	int stop_read_ = -1;
	int stop_write_ = -1;
	std::thread pump_;
};

} // namespace internal

} // namespace platform
