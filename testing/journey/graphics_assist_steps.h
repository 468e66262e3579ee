// Choosing a graphics-assist plug-in as a user does: Global Preferences (Ctrl+G), its
// Graphics Assistance button, the driver picked in the list with the keys, the boxes given
// clicked, Make Default when the choice is to hold in later runs, OK in both dialogs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/journey/journey.h"

namespace journey {

// Ids of the Graphics Assistance dialog's driver list and its Use and Patches boxes.
constexpr int kGraphicsAssistDriverList = 11296;
constexpr int kGraphicsAssistUseBox = 11291;
constexpr int kGraphicsAssistPatchesBox = 11294;

inline void ChooseGraphicsAssistance(Session& session, const std::string& driver, const std::vector<int>& boxes,
                                     bool makeDefault = false) {
    session.Key("ctrl+g");
    const Window global = session.WaitForDialog("Global Preferences");
    session.ClickButton(global, "&Graphics Assistance...");
    const Window assist = session.WaitForDialog("Graphics Assistance");
    const Window drivers = session.Control(assist, kGraphicsAssistDriverList);
    ASSERT_TRUE(drivers.Valid());
    session.Click(Point{drivers.rect.left + 10, drivers.rect.Center().y});
    session.Key("Escape");  // the list stays closed; the arrow keys pick in the box
    session.Key("Home");
    session.Sync();
    for (int i = 0; i < 3 && session.Text(drivers) != driver; ++i) {
        session.Key("Down");
        session.Sync();
    }
    ASSERT_EQ(driver, session.Text(drivers));
    for (int id : boxes) {
        const Window box = session.Control(assist, id);
        ASSERT_TRUE(box.Valid() && box.enabled) << id;
        session.Click(box.rect.Center());
    }
    session.SettledScreenshot("graphics_assistance_" + driver);
    if (makeDefault) session.ClickButton(assist, "Make &Default");
    session.ClickButton(assist, "OK");
    ASSERT_TRUE(session.WaitForWindowGone(assist, 5000));
    session.ClickButton(global, "OK");
    ASSERT_TRUE(session.WaitForWindowGone(global, 5000));
}

}  // namespace journey
