// The summary of changes by node address, fed with the lines of each command as the
// applier's observer hands them on.
#include "apply/changes.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{

void Feed(ChangeSummary &s, char command, const std::string &lines)
{
	TakeCommandLines(s, command, reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
}

std::string Address(const ChangeEntry &e)
{
	char text[40];
	return std::string(text, FormatAddress(e.address, text, sizeof text));
}

TEST(ChangeSummary, NodesAddedRemovedAndChangedWithinBlocks)
{
	auto s = std::make_unique<ChangeSummary>();
	BeginChanges(*s);
	Feed(*s, 'C', ";A header\r\nZone,2,Europe,x,x,x,0\r\nHost,24,Net,x,x,x,0\r\n");
	// One block: 2:24/1 dropped and added again (changed), 2:24/2 dropped (removed).
	Feed(*s, 'D', ",1,One,x,x,x,0\r\n,2,Two,x,x,x,0\r\n");
	Feed(*s, 'A', ",1,One_New,x,x,x,0\r\n");
	Feed(*s, 'C', ",3,Three,x,x,x,0\r\n");
	// A new net: its Host line and a node under it are added; the context is the new one.
	Feed(*s, 'A', "Host,25,Net,x,x,x,0\r\n,1,Other,x,x,x,0\r\n;S comment\r\n");
	// Dropped in one block, added in the next: removed and added, not changed.
	Feed(*s, 'D', ",9,Nine,x,x,x,0\r\n");
	Feed(*s, 'C', ",10,Ten,x,x,x,0\r\n");
	Feed(*s, 'A', ",9,Nine,x,x,x,0\r\n");
	EndChanges(*s);

	EXPECT_EQ(s->nodes_changed, 1u);
	EXPECT_EQ(s->nodes_removed, 2u);
	EXPECT_EQ(s->nodes_added, 3u);
	ASSERT_EQ(s->listed_count, 6u);
	EXPECT_EQ(s->listed[0].kind, ChangeKind::Changed);
	EXPECT_EQ(Address(s->listed[0]), "2:24/1");
	EXPECT_EQ(std::string(s->listed[0].new_line, s->listed[0].new_length),
	          ",1,One_New,x,x,x,0");
	EXPECT_EQ(s->listed[1].kind, ChangeKind::Removed);
	EXPECT_EQ(Address(s->listed[1]), "2:24/2");
	// A block lists its dropped nodes first. The old side is still in net 24 (the Host 25
	// line exists only in the new edition), the new side in net 25.
	EXPECT_EQ(Address(s->listed[2]), "2:24/9");
	EXPECT_EQ(s->listed[2].kind, ChangeKind::Removed);
	EXPECT_EQ(Address(s->listed[3]), "2:25/0");
	EXPECT_EQ(Address(s->listed[4]), "2:25/1");
	EXPECT_EQ(Address(s->listed[5]), "2:25/9");
	EXPECT_EQ(s->listed[5].kind, ChangeKind::Added);
}

TEST(ChangeSummary, UpToTwentyOfEachKindAreListedAndAllAreCounted)
{
	auto s = std::make_unique<ChangeSummary>();
	BeginChanges(*s);
	std::string dropped, added;
	for (int i = 1; i <= 100; ++i) {
		// Appended piece by piece: g++ 12 at -O3 misreads a literal prepended to a
		// temporary as an overlapping copy (-Wrestrict).
		const std::string number = std::to_string(i);
		dropped.append(",").append(number).append(",Old,x,x,x,0\r\n");
		added.append(",").append(number).append(",New,x,x,x,0\r\n");
	}
	Feed(*s, 'D', dropped);
	Feed(*s, 'A', added);
	// A later block: 30 nodes removed, 30 added, none at an address of the other side.
	Feed(*s, 'C', "Host,25,Net,x,x,x,0\r\n");
	for (int i = 1; i <= 30; ++i) {
		const std::string number = std::to_string(i);
		Feed(*s, 'D', std::string(",").append(number).append(",Gone,x,x,x,0\r\n"));
		Feed(*s, 'A',
		     std::string(",").append(std::to_string(100 + i)).append(",N,x,x,x,0\r\n"));
	}
	EndChanges(*s);
	EXPECT_EQ(s->nodes_changed, 100u);
	EXPECT_EQ(s->nodes_removed, 30u);
	EXPECT_EQ(s->nodes_added, 30u);
	EXPECT_EQ(s->lines_added, 130u);
	EXPECT_EQ(s->lines_copied, 1u);
	ASSERT_EQ(s->listed_count, 3 * ListedEach);
	// In the nodediff's order, each kind cut at its own limit.
	EXPECT_EQ(s->listed[ListedEach - 1].kind, ChangeKind::Changed);
	EXPECT_EQ(Address(s->listed[ListedEach]), "0:25/1");
	EXPECT_EQ(s->listed[ListedEach].kind, ChangeKind::Removed);
	EXPECT_EQ(s->listed[3 * ListedEach - 1].kind, ChangeKind::Added);
	EXPECT_EQ(Address(s->listed[3 * ListedEach - 1]), "0:25/120");
}

TEST(ChangeSummary, SideBySideStartsAtTheFieldThatDiffers)
{
	ChangeEntry e;
	e.kind = ChangeKind::Changed;
	const std::string old_line = ",125,The_Board,Kuala_Lumpur_MY,Sysop_Name,-Unpublished-,300,"
	                             "CM,XA,IBN,INA:mcore.hs.vc,U,MY";
	const std::string new_line = ",125,The_Board,Kuala_Lumpur_MY,Sysop_Name,-Unpublished-,300,"
	                             "CM,XA,IBN,INA:mcore.mooo.com,U,MY";
	e.old_length = static_cast<uint8_t>(old_line.size());
	e.new_length = static_cast<uint8_t>(new_line.size());
	old_line.copy(e.old_line, old_line.size());
	new_line.copy(e.new_line, new_line.size());
	char text[100];
	EXPECT_EQ(std::string(text, SideBySide(e, 63, text, sizeof text)),
	          "..INA:mcore.hs.vc,U,MY         | ..INA:mcore.mooo.com,U,MY");
	// Lines that fit are shown whole.
	e.old_length = 4;
	e.new_length = 4;
	EXPECT_EQ(std::string(text, SideBySide(e, 63, text, sizeof text)),
	          ",125                           | ,125");
}

} // namespace
