#pragma once

#include "core/sync/sync_store.h"

#include <QString>

// What a merge of another copy did, in words for one unobtrusive line.
struct MergeReport {
    MergeCounts counts;
    // The copies were sealed under two master passwords; which one the vault is under now.
    bool passwords_differed = false;
    bool copy_password_in_force = false;

    int changes() const { return counts.added + counts.changed + counts.removed + counts.history; }

    // "3 changes, nothing lost." and, when the passwords differed, which one is in force.
    QString summary() const {
        QString text = changes() == 0 ? QStringLiteral("nothing new.")
                                      : QStringLiteral("%1 change%2, nothing lost.")
                                            .arg(changes())
                                            .arg(changes() == 1 ? QString() : QStringLiteral("s"));
        if (passwords_differed)
            text += copy_password_in_force
                        ? QStringLiteral(" The copy's master password, changed later, is now in force.")
                        : QStringLiteral(" Your master password, changed later, stays in force.");
        return text;
    }
};
