// The settings-coordination rules that SDK_DRIVERC::update runs.
#pragma once

#include <windows.h>

class DadTagDriverC;
class SDKTagBaseC;

// Runs every rule in its fixed order with `sender` (null: the feeder's side
// changed). A rule's failure or throw is logged and the chain goes on.
void DadRunUpdateRules(DadTagDriverC &driver, SDKTagBaseC *sender);
