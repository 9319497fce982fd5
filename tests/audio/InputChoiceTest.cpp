/*
 * Gives InputChoice lists of sound inputs and checks the entries it offers and which of them is
 * selected. The choice is kept by input name, apart from the list, so it survives an input that
 * goes away and comes back.
 */
#include "audio/InputChoice.h"

#include <gtest/gtest.h>

namespace korvane::audio {
namespace {

using Entry = InputChoice::Entry;

// The default is given by name, here that of the first input.
const InputSources kTwo{{{"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo"},
                         {"alsa_input.usb-C-Media_USB_Audio-00.mono-fallback", "USB Audio Device Mono"}},
                        "alsa_input.pci-0000_00_1f.3.analog-stereo",
                        ""};

TEST(InputChoice, NothingChosenShowsTheDefaultMarkedAndChosen) {
    InputChoice choice;
    choice.SetSources(kTwo);
    EXPECT_EQ(choice.Entries(),
              (std::vector<Entry>{{kTwo.inputs[0].name, "Built-in Audio Analog Stereo (по умолчанию)"},
                                  {kTwo.inputs[1].name, "USB Audio Device Mono"}}));
    // With nothing chosen the selection falls on the default input, and that counts as present.
    EXPECT_EQ(choice.SelectedEntry(), 0);
    EXPECT_TRUE(choice.ChosenPresent());
}

TEST(InputChoice, AChosenInputStaysChosenWhileItIsAwayAndIsListedAsSuch) {
    InputChoice choice;
    choice.SetSources(kTwo);
    choice.Choose(kTwo.inputs[1].name);
    EXPECT_EQ(choice.SelectedEntry(), 1);
    InputSources unplugged = kTwo;
    // The second input disappears together with its description, so its entry can show only the
    // name.
    unplugged.inputs.pop_back();
    choice.SetSources(unplugged);
    EXPECT_FALSE(choice.ChosenPresent());
    EXPECT_EQ(choice.Chosen(), kTwo.inputs[1].name);
    const auto entries = choice.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], (Entry{kTwo.inputs[1].name, "«" + kTwo.inputs[1].name + "» — не подключён"}));
    // The absent input is listed after the one still connected, so the selection stays at 1.
    EXPECT_EQ(choice.SelectedEntry(), 1);
    choice.SetSources(kTwo);
    // Back in the list, the input takes its ordinary entry again and is not listed twice.
    EXPECT_EQ(choice.Entries().size(), 2u);
    EXPECT_EQ(choice.SelectedEntry(), 1);
}

TEST(InputChoice, NoServerListsNothingButAChosenInput) {
    InputChoice choice;
    choice.SetSources({{}, {}, "звуковой сервер не запущен"});
    EXPECT_TRUE(choice.Entries().empty());
    // -1 means that no entry is selected, as the list is empty.
    EXPECT_EQ(choice.SelectedEntry(), -1);
    EXPECT_FALSE(choice.ChosenPresent());
    choice.Choose("usb");
    EXPECT_EQ(choice.Entries(), (std::vector<Entry>{{"usb", "«usb» — не подключён"}}));
}

TEST(InputChoice, AnInputWithoutADescriptionIsListedByName) {
    InputChoice choice;
    choice.SetSources({{{"mic", ""}}, "", ""});
    // The name takes the place of the empty description.
    EXPECT_EQ(choice.Entries(), (std::vector<Entry>{{"mic", "mic"}}));
}

TEST(InputChoice, OnlyNamesTheServerCouldGiveAreInputNames) {
    EXPECT_TRUE(ValidInputName("alsa_input.usb-C-Media_USB_Audio-00.mono-fallback"));
    EXPECT_TRUE(ValidInputName(std::string(127, 'a')));
    // The longest name accepted has 127 characters.
    EXPECT_FALSE(ValidInputName(std::string(128, 'a')));
    EXPECT_FALSE(ValidInputName(""));
    for (const char* bad : {"a b", "a=b", "вход", "a\tb", "a/b", "a;b", "a\"b"})
        EXPECT_FALSE(ValidInputName(bad)) << bad;
}

}  // namespace
}  // namespace korvane::audio
