// The settle step: the rules' pass (settle.h).
#include "settle.h"

#include "update_rules.h"

void DadSettle(DadTagDriverC &driver, SDKTagBaseC *sender) { DadRunUpdateRules(driver, sender); }
