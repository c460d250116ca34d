// streamBlocks: A read as a stream of blocks, each answered on one of the
// command's threads, the answers written in A's order.
#ifndef STABBING_COMMANDS_COMMON_BLOCK_STREAM_H
#define STABBING_COMMANDS_COMMON_BLOCK_STREAM_H

#include "commands/common/command_line.h"
#include "intersect/indexed_records.h"
#include "intersect/output_sink.h"
#include "intersect/query_block.h"

#include <cstdio>
#include <functional>

namespace stabbing::commands {

using intersect::OutputBuffer;
using intersect::QueryBlock;

/// Appends the output lines of a parsed block to out. slot, below
/// blockSlots(options), is held by this call alone while it runs: an index
/// into state the command keeps per slot (coverage's histograms). Called
/// from several threads at once.
using BlockAnswer = std::function<void(const QueryBlock &block,
                                       OutputBuffer &out, std::size_t slot)>;
/// Appends the lines that follow every block's (coverage -hist's "all").
using Epilogue = std::function<void(OutputBuffer &out)>;

/// How many blocks are in flight at once, and so the slots a BlockAnswer
/// sees: twice the threads, one on one thread.
std::size_t blockSlots(const CommonOptions &options);

/// Reads options.aPath in blocks of options.blockRecords records, parses
/// each block against b's sequences (zero-length records widened as
/// bedtools reads them), answers up to blockSlots() blocks at once on
/// options.threads threads and writes each block's header (with -header)
/// and lines to output in A's order, then the epilogue's. Returns the exit
/// status: 0, or 1 after "program: ..." on errors for a malformed or
/// unreadable A (everything before the bad line is written first, and the
/// epilogue is not) or a failed write. Holds the blocks in flight and their
/// output lines.
int streamBlocks(const CommonOptions &options,
                 const intersect::IndexedRecords &b, const BlockAnswer &answer,
                 const Epilogue &epilogue, int output, std::FILE *errors,
                 const char *program);

} // namespace stabbing::commands

#endif
