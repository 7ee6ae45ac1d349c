#pragma once
// The bitmap check box's own pictures "CHECKED", "GRAYED" and "UNCHECKED" (19 by 14,
// olive background), registered as bitmap resources of this program.
void RegisterCheckBoxGlyphs();
