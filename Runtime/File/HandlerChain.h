// Several handlers serving one namespace, asked newest first: the player data archive is looked
// up before the local files of the data folder.
#pragma once
#include <vector>
#include "Runtime/File/FileSystemHandler.h"

class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain() {}
    // The chain does not own its handlers.
    void AddHandler(FileSystemHandler* handler) { m_Handlers.push_back(handler); }
    size_t GetHandlerCount() const { return m_Handlers.size(); }

    KESTU_FILE_HANDLER_PATH_OVERRIDES

    void BindEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override;
    const char* GetName() const override { return "Chain"; }
    KESTU_FILE_HANDLER_TREE_OVERRIDES
    bool GetFlags(FileEntryData& entry, uint32_t& flags) override;
    FileExtraInfo GetExtraInfo(FileEntryData& entry) override;

private:
    // The newest handler for which the path exists, or null.
    FileSystemHandler* FirstExisting(FileEntryData& entry);

    std::vector<FileSystemHandler*> m_Handlers;
};
