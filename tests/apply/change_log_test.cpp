// The run log's line of one change: the kind, the address, and for a changed node its new
// line from the field that differs.
#include "apply/change_log.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{

ChangeEntry Entry(ChangeKind kind, const char *old_line, const char *new_line)
{
	ChangeEntry e;
	e.kind = kind;
	e.address = NodeAddress{1337, 1, 125};
	e.old_length = static_cast<uint8_t>(std::strlen(old_line));
	e.new_length = static_cast<uint8_t>(std::strlen(new_line));
	std::memcpy(e.old_line, old_line, e.old_length);
	std::memcpy(e.new_line, new_line, e.new_length);
	return e;
}

TEST(ChangeLogText, KindAddressAndWhatChanged)
{
	const std::string long_tail(100, 'x');
	const struct {
		ChangeEntry entry;
		std::string text;
	} cases[] = {
	    {Entry(ChangeKind::Added, "", ",125,Board,Town,Sysop,-Unpublished-,300"),
	     "+ 1337:1/125"},
	    {Entry(ChangeKind::Removed, ",125,Board,Town,Sysop,-Unpublished-,300", ""),
	     "- 1337:1/125"},
	    {Entry(ChangeKind::Changed, ",125,Board,Town,Sysop,-Unpublished-,300,XA",
	           ",125,Board,Town,Sysop,-Unpublished-,300,XA,INA:bbs.example.org"),
	     "~ 1337:1/125 XA,INA:bbs.example.org"},
	    // Cut to 60 characters of the new line.
	    {Entry(ChangeKind::Changed, ",125,Old", (",125," + long_tail).c_str()),
	     "~ 1337:1/125 " + long_tail.substr(0, 60)},
	    // A last field dropped: the new line from the field where the two part.
	    {Entry(ChangeKind::Changed, ",125,Board,XA", ",125,Board"), "~ 1337:1/125 Board"},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(ChangeLogText(c.entry), c.text);
	}
}

} // namespace
