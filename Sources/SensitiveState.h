#pragma once

class AppModel;

// The wipe of the live advice state that the panic hide performs.
class SensitiveState
{
public:
    SensitiveState() = delete;

    // Empties every live advice field through the observable setters, then
    // bumps the panic token. Preparation material, minutes, the preset and
    // the settings stay.
    static void clear(AppModel &model);
};
