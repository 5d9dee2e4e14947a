// The table between virtual-key codes and X keysyms, both ways.
#include "hotkeys/VirtualKeys.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace kapturix;

// Goes from a code to its keysyms and back. Since each listed keysym must return to the code it
// came from, no keysym may be listed under two codes.
TEST(VirtualKeys, EveryCodeRoundTripsThroughItsUsualKeysym) {
    for (int32_t code : knownVirtualKeys()) {
        const std::vector<uint32_t> keysyms = keysymsForVirtualKey(code);
        // Without this check a code with an empty list would pass unnoticed, as the loop below
        // would have no rounds.
        ASSERT_FALSE(keysyms.empty()) << code;
        for (uint32_t keysym : keysyms)
            EXPECT_EQ(virtualKeyForKeysym(keysym), code)
                << "code " << code << ", keysym 0x" << std::hex << keysym;
    }
}

// Asks only that some keysym exists; which one it is, is tested for a selection in the next test.
TEST(VirtualKeys, EveryChoosableKeyIsKnown) {
    std::vector<int32_t> wanted = {8, 9, 13, 16, 17, 18, 19, 20, 27, 32, 44, 144, 145};
    for (int32_t code = 33; code <= 40; ++code)
        wanted.push_back(code); // paging and cursor keys
    // Digit and letter codes equal their ASCII values, 48 to 57 and 65 to 90.
    for (int32_t code = '0'; code <= '9'; ++code)
        wanted.push_back(code);
    for (int32_t code = 'A'; code <= 'Z'; ++code)
        wanted.push_back(code);
    for (int32_t code = 96; code <= 111; ++code)
        wanted.push_back(code); // keypad
    for (int32_t code = 112; code <= 135; ++code)
        wanted.push_back(code); // F1-F24
    for (int32_t code : {186, 187, 188, 189, 190, 191, 192, 219, 220, 221, 222, 226})
        wanted.push_back(code);
    for (int32_t code : wanted)
        EXPECT_FALSE(keysymsForVirtualKey(code).empty()) << code;
}

TEST(VirtualKeys, KnownPairs) {
    const std::pair<int32_t, uint32_t> usual[] = {
        {44, XK_Print},       {81, XK_q},     {48, XK_0},     {96, XK_KP_0},   {101, XK_KP_5},
        {105, XK_KP_9},       {112, XK_F1},   {123, XK_F12},  {135, XK_F24},   {186, XK_semicolon},
        {222, XK_apostrophe}, {226, XK_less}, {19, XK_Pause}, {46, XK_Delete},
    };
    // The first keysym is the usual one. For code 81 that is the lower-case q, although 81 is the
    // ASCII value of Q.
    for (const auto& [code, keysym] : usual)
        EXPECT_EQ(keysymsForVirtualKey(code).front(), keysym) << code;

    // What a press reports: upper case, and the keypad without Num Lock as the other desktop
    // reports it (navigation codes, which the key query refuses).
    const std::pair<uint32_t, int32_t> reported[] = {
        {XK_Q, 81},           {XK_KP_Begin, 12}, {XK_KP_Insert, 45}, {XK_KP_Prior, 33},
        {XK_KP_Delete, 46},   {XK_Sys_Req, 44},  {XK_Control_R, 17}, {XK_ISO_Level3_Shift, 18},
        {XK_odiaeresis, 192}, {XK_KP_Enter, 13}, {0x12345678, 0},
    };
    // An unknown keysym, here 0x12345678, gives 0.
    for (const auto& [keysym, code] : reported)
        EXPECT_EQ(virtualKeyForKeysym(keysym), code) << std::hex << keysym;

    // 0 and 255 name no key, and the answer is an empty list. Code 0 can thus serve as "no key" in
    // the other direction.
    EXPECT_TRUE(keysymsForVirtualKey(0).empty());
    EXPECT_TRUE(keysymsForVirtualKey(255).empty());
}
