// The mixer over the sound server: the lines and controls it reports and the
// refusal when there is no server.

#include "common/TestSupport.h"
#include "platform/Mixer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <optional>

namespace orv {
namespace {

// PULSE_SERVER points at a socket path that does not exist, so no server can be reached. The old
// value, or its absence kept as nullopt, is restored before any expectation runs.
TEST(Mixer, NoServerIsAnError) {
    const char* old = std::getenv("PULSE_SERVER");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("PULSE_SERVER", "unix:/nonexistent/orvandel/native", 1);
    std::unique_ptr<IMixer> mixer;
    const int rc = MixerOpen(mixer, 0);
    if (saved) {
        setenv("PULSE_SERVER", saved->c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    EXPECT_NE(rc, kAudioOk);
    // On failure the out pointer must stay null.
    EXPECT_EQ(mixer, nullptr);
}

// Needs a running sound server. Only device 0 opens; index 1 gives kAudioBadDevice.
TEST(Mixer, RecordingDestinationListsEverySourceLineWithTheDefaultOn) {
    if (test::PulseServer().empty()) {
        GTEST_SKIP() << "no sound server (PULSE_SERVER unset)";
    }
    std::unique_ptr<IMixer> mixer;
    ASSERT_EQ(MixerOpen(mixer, 0), kAudioOk);
    std::unique_ptr<IMixer> other;
    EXPECT_EQ(MixerOpen(other, 1), kAudioBadDevice);

    MixerLine recording;
    ASSERT_EQ(mixer->GetLineInfoByComponent(MixerComponent::DstWaveIn, recording), kAudioOk);
    ASSERT_GE(recording.nConnections, 3U); // the monitor and the two sine sources
    std::vector<MixerControl> controls;
    ASSERT_EQ(mixer->GetAllControls(recording.nLineId, controls), kAudioOk);
    // The recording destination has exactly one control: an exclusive list with one item per
    // connected source line.
    ASSERT_EQ(controls.size(), 1U);
    const MixerControl list = controls[0];
    EXPECT_TRUE(IsExclusiveList(list.type));
    ASSERT_EQ(list.nMultipleItems, recording.nConnections);

    std::vector<std::string> names;
    std::vector<std::uint32_t> values;
    ASSERT_EQ(mixer->GetListText(list.nControlId, 1, list.nMultipleItems, names), kAudioOk);
    ASSERT_EQ(mixer->GetValues(list.nControlId, 1, list.nMultipleItems, values), kAudioOk);
    ASSERT_EQ(names.size(), recording.nConnections);
    ASSERT_EQ(values.size(), recording.nConnections);
    // Exactly one item is on, and it is the first. Its name must be the description of the default
    // source.
    EXPECT_EQ(values[0], 1U);
    EXPECT_EQ(std::count(values.begin(), values.end(), 1U), 1);

    std::string defaultName;
    std::string json;
    // pactl prints the default source name followed by a newline, so the newline is added before
    // comparing. description stays empty if no source matches.
    test::RunCommand("pactl get-default-source", &defaultName);
    test::RunCommand("pactl -f json list sources", &json);
    QString description;
    for (const auto& v : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array()) {
        if (v.toObject()["name"].toString().toStdString() + "\n" == defaultName) {
            description = v.toObject()["description"].toString();
        }
    }
    EXPECT_EQ(QString::fromStdString(names[0]), description);

    // Each source line s has the same name as list item s, a volume range of 0 to 65535 and no
    // mute control. The index nConnections is past the end and gives kAudioInvalidLine.
    for (std::uint32_t s = 0; s < recording.nConnections; ++s) {
        MixerLine line;
        ASSERT_EQ(mixer->GetSourceLineInfo(recording.nDestination, s, line), kAudioOk);
        EXPECT_EQ(line.strName, names[s]);
        MixerControl volume;
        ASSERT_EQ(mixer->GetControlByType(line.nLineId, MixerControlType::Volume, volume),
                  kAudioOk);
        EXPECT_EQ(volume.nMinimum, 0U);
        EXPECT_EQ(volume.nMaximum, 65535U);
        MixerControl mute;
        EXPECT_EQ(mixer->GetControlByType(line.nLineId, MixerControlType::Mute, mute),
                  kAudioInvalidControl);
    }
    MixerLine beyond;
    EXPECT_EQ(mixer->GetSourceLineInfo(recording.nDestination, recording.nConnections, beyond),
              kAudioInvalidLine);
}

} // namespace
} // namespace orv
