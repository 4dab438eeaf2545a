#pragma once
// The harness script families of the stand-ins, "ads" and "consent" (docs/scripts.md). Their switches hold
// for the whole script, across `launch`.
namespace services {

// Adds both families to the script language; repeating it is harmless.
void RegisterScriptFamilies();

}  // namespace services
