// The settings model and the one step that settles it.
//
// The application sees one scanner; the driver's tags, the feeder's own
// copy of the shared ones and the user-interface tags that stand for
// combinations of others must tell one story. After every pass of the step
// below these hold:
//
//   reads   each stored value is what its tag reads: a value outside the
//           tag's choice is stored as its check read brings it, and an
//           override (AutoDirection, DisableTags) changes what a tag reads
//           and offers, never what it stores;
//   derive  each derived tag (the table in settle.cpp) is a function of the
//           reads alone, derived one way, once, when the outermost pass
//           ends (a rule's set that settles again inside it derives
//           nothing, so no inner pass turns a user's set back);
//   push    the feeder holds each shared tag as the driver reads it.
//
// So settling again changes nothing, and a save, its restore and a dialog's
// Cancel give back every read.
//
// A pass runs the rules (update_rules.cpp) in their fixed order: the
// user's intents turn a set into the base values it stands for, the pushes
// carry values to the feeder (and, with no sender, take back what the
// feeder's own side changed). Then the derived tags are derived from what
// the pass left. Application thread only (framework/driver/driver_life.h).
#pragma once

#include <windows.h>

class DadTagDriverC;
class SDKTagBaseC;

// One pass with `sender` (the tag just changed, or null: the feeder's side
// changed as a whole). A rule's failure is logged and the pass goes on.
void DadSettle(DadTagDriverC &driver, SDKTagBaseC *sender);
