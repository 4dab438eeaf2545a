#pragma once
// The harness script families of the stand-ins, "ads", "consent" and "online" (docs/scripts.md). Their
// switches hold for the whole script, across `launch`.
namespace services {

// Adds the families to the script language; repeating it is harmless.
void RegisterScriptFamilies();

}  // namespace services
