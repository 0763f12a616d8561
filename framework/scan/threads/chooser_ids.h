// Control ids of the filter chooser's template "PIXIPDIALOG", which a
// driver module that offers the chooser carries; plain defines so that a
// resource script reads them too.
#pragma once

#define IDC_CHOOSER_AVAILABLE 204 // the filters the module lists
#define IDC_CHOOSER_CHAIN 207     // the chain being built
#define IDC_CHOOSER_ADD 208
#define IDC_CHOOSER_REMOVE 209
#define IDC_CHOOSER_MOVE 210 // up-down: a selected filter up or down the chain
#define IDC_CHOOSER_PROPERTIES 211
