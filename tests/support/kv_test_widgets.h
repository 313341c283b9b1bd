#pragma once
// Widget test helpers: pictures compared with the references kept in the repository, and a
// walk over a widget tree for texts that do not fit their rectangles.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

#include <gtest/gtest.h>

class QDialog;
class QWidget;

namespace kvtest {

// BinaryDir()/screenshots, made when missing.
QString ScreenshotDir();

// How far a picture may stray from its reference: a pixel differs when one of its colour
// channels (or alpha) is further than `Channel` from the reference's; the picture matches
// while at most `Fraction` of its pixels differ. The defaults allow the anti-aliasing of
// another machine with the same packages, not a moved line or a changed caption.
struct ImageTolerance {
  int Channel = 16;
  // scattered pixels that may differ (anti-aliasing of another machine)
  double Fraction = 0.0001;
  // the most differing pixels that may touch each other: a clipped letter is a cluster,
  // however large the picture around it
  int MaxCluster = 4;
  // areas (in the picture's pixels) that show what changes from run to run: ids, the time
  QList<QRect> Ignored;
};

struct ImageDiff {
  bool SameSize = false;
  qint64 Differing = 0;
  qint64 Total = 0;
  // the most differing pixels touching each other (8-neighbourhood)
  qint64 LargestCluster = 0;
  // the reference faded, the differing pixels red (empty when the sizes differ)
  QImage Picture;
};
ImageDiff DiffImages(const QImage& actual, const QImage& reference, const ImageTolerance& tolerance = {});

// Saves `image` as ScreenshotDir()/<name>.png and compares it with the reference
// tests/reference/<name>.png; on a mismatch a diff picture goes to ScreenshotDir()/diff/.
// With KV_UPDATE_REFERENCES=1 in the environment the reference is (re)written instead.
::testing::AssertionResult CompareWithReference(const QImage& image, const QString& name,
                                                const ImageTolerance& tolerance = {});
// The same against a given reference file, which is never rewritten.
::testing::AssertionResult CompareWithReferenceFile(const QImage& image, const QString& referencePath, const QString& name,
                                                    const ImageTolerance& tolerance = {});

// The picture of a widget as the screen shows it: pending layouts and paints done first.
QImage Snapshot(QWidget* widget);

// Every text under `root` (the root included) that a visible label, button, check box, radio
// button, group box title, line edit, combo box, header section or view cell cannot show
// whole in its rectangle, one line each: "<object path>: <text> needs WxH, has WxH".
QStringList ClippedTexts(QWidget* root);

// The texts a user can read under `root` (hidden widgets left out): labels, buttons, group
// titles, line and text edits, and every cell of item views; one entry each.
QStringList VisibleTexts(QWidget* root);

// Runs `body` with the application font set to DejaVu Sans at 9, 11 and 14 pt (the
// desktop sizes a window must not clip at), each under a trace; the font is restored after.
void AtDesktopFontSizes(const std::function<void(double points)>& body);

// Runs `step` once `dialog` shows, modally or not (polled from its own event loop). A modal
// dialog the step leaves open is bounded as FailIfStillOpen says.
void WhenShown(QDialog* dialog, std::function<void()> step);

// How long a modal window may stay up after the test has answered it.
inline constexpr int ModalAnswerBoundMs = 30000;

// A test that answers a modal window and misses (a click beside its target) would wait in
// the window's exec() for ever: when `window` is still shown `ms` after this call, the
// test fails naming `what`, and the window is closed (rejected) so that exec() returns.
// Hiding the window ends the bound; a destroyed window takes it along.
void FailIfStillOpen(QWidget* window, const QString& what, int ms = ModalAnswerBoundMs);

// The same for every modal window of the program, answered by whatever means: one that
// stays the active modal window for `ms` fails the running test and is closed. Installed
// by the GUI test programs' main.
void GuardModalWindows(int ms = 120000);

}  // namespace kvtest
