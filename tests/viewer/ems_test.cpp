// The viewer's layer over the expanded-memory manager.
#include <gtest/gtest.h>

#include "machine/dos/residents.hpp"
#include "machine/pc/ems.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"
#include "viewer/ems.hpp"

namespace {

machine::MachineConfig with_pages(unsigned pages) {
    machine::MachineConfig cfg;
    cfg.residents.ems_free_pages = pages;
    return cfg;
}

// The viewer's state is global, so it is reset before and after each test; otherwise a handle left
// open by one test would seem in use in the next.
class EmsLayer : public ::testing::Test {
protected:
    EmsLayer() { state::program.viewer = state::ViewerState{}; }
    ~EmsLayer() override { state::program.viewer = state::ViewerState{}; }
};

TEST_F(EmsLayer, WithoutAManagerOpenFails) {
    machine::Machine m(with_pages(0));
    machine::MachineScope scope(m);
    EXPECT_EQ(viewer::ems_open(), -1);
    EXPECT_FALSE(state::program.viewer.ems.in_use);
}

TEST_F(EmsLayer, OpenTakesEveryFreePageUnderOneNamedHandleAndCloseGivesThemBack) {
    machine::Machine m(with_pages(40));
    machine::MachineScope scope(m);
    auto& ems = *m.residents().ems();
    ASSERT_EQ(viewer::ems_open(), 0);
    // A reference, not a copy: the check of in_use after ems_close reads the state as it is then.
    const state::EmsState& s = state::program.viewer.ems;
    EXPECT_TRUE(s.in_use);
    EXPECT_EQ(s.ems_frame, machine::addr::ems_frame_segment);
    EXPECT_EQ(s.ems_pages, 40);
    EXPECT_EQ(ems.free_pages(), 0u);
    // The name fills the eight bytes of an EMS handle name, so DOLVAN is followed by two spaces.
    EXPECT_EQ(ems.handle_name(s.ems_handle), "DOLVAN  ");

    // No page: nothing mapped.
    EXPECT_EQ(viewer::ems_map(1, viewer::no_ems_page), 0);
    // Both markers for "no page" must be accepted as success and leave physical page 1 unmapped.
    EXPECT_EQ(viewer::ems_map(1, viewer::no_ems_page_byte), 0);
    EXPECT_FALSE(ems.mapped(1).has_value());
    EXPECT_EQ(viewer::ems_map(0, 3), machine::ems_status::ok);
    EXPECT_EQ(viewer::ems_map(1, 39), machine::ems_status::ok);
    EXPECT_EQ(ems.mapped(0)->logical, 3);
    EXPECT_EQ(ems.mapped(1)->logical, 39);
    // Logical pages count from 0: of 40 pages, 39 is the last and 40 is already outside.
    EXPECT_EQ(viewer::ems_map(1, 40), machine::ems_status::logical_out_of_range);

    viewer::ems_close();
    // Closing has to undo the mappings as well as free the handle.
    EXPECT_FALSE(ems.mapped(0).has_value());
    EXPECT_FALSE(ems.mapped(1).has_value());
    EXPECT_EQ(ems.open_handles(), 0u);
    EXPECT_EQ(ems.free_pages(), 40u);
    EXPECT_FALSE(s.in_use);
    // A second call of the viewer gets them all again.
    EXPECT_EQ(viewer::ems_open(), 0);
    EXPECT_EQ(ems.free_pages(), 0u);
    viewer::ems_close();
}

}  // namespace
