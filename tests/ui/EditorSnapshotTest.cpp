#include "EditorTestAccess.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

namespace
{
/** Renders a fresh instance's window to editor.png in the build tree so
    anyone can look at it. Fonts differ between machines, so only coarse
    facts of the picture are checked, never the whole image. */
TEST (EditorSnapshot, FreshWindowIsWrittenAndShowsBackgroundAndPanelFrames)
{
    MorvaneEchoAudioProcessor p;
    auto editor = EditorTesting::openEditor (p);
    ASSERT_NE (editor, nullptr);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 700);
    ASSERT_EQ (image.getHeight(), 570);

    const juce::File folder (TestPaths::outputFolder());
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("editor.png");
    file.deleteFile();

    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }

    const auto reread = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (reread.isValid()) << file.getFullPathName();
    EXPECT_EQ (reread.getBounds(), juce::Rectangle<int> (700, 570));

    // The 10 px border is plain background: no artwork or sparkles reach it.
    EXPECT_EQ (reread.getPixelAt (3, 3).getARGB(), 0xff461220u);
    EXPECT_EQ (reread.getPixelAt (696, 566).getARGB(), 0xff461220u);

    // The outer stroke of each panel frame covers these pixels fully: the
    // top edge of the upper panel and the right edge of the lower-right one.
    const auto accent = MorvaneEditorTestAccess::lookAndFeel (*editor).vividAccent().getARGB();
    EXPECT_EQ (reread.getPixelAt (350, 115).getARGB(), accent);
    EXPECT_EQ (reread.getPixelAt (21, 200).getARGB(), accent);
    EXPECT_EQ (reread.getPixelAt (678, 400).getARGB(), accent);
}
} // namespace
