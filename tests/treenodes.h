// Finding a node of the catalogue tree by its text, for the tests.
#pragma once

#include "platform/widgets/treeview.h"

// The first node with `text`, categories and their keywords in order; null when none has it.
inline TTreeNode* Find(const TTreeView* tree, const QString& text) {
    for (int i = 0; i < tree->TopLevelCount(); ++i) {
        TTreeNode* category = tree->TopLevel(i);
        if (category->Text() == text)
            return category;
        for (int k = 0; k < category->Count(); ++k)
            if (category->Child(k)->Text() == text)
                return category->Child(k);
    }
    return nullptr;
}
