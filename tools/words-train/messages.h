// Whole chat messages of data/messages/<region>.tsv: read, split by message into training,
// development and held-out parts, and taken apart into the word sequences the word n-gram
// learns from and the word pairs where the Franco and Arabic words line up.
#pragma once

#include <string>
#include <vector>

namespace lomvar::words::train {

enum class MessageSplit { kTraining, kDev, kHeldOut };

struct Message {
  std::string franco, arabic;  // UTF-8, as written
  std::string region;          // the file's stem
  MessageSplit split;
};

// The part a message belongs to, by a fixed hash of its Franco text: one in ten is held out
// (never trains anything), another one in ten is for development (chooses weights only).
MessageSplit message_split(const std::string& franco);

// Reads every data_dir/messages/*.tsv in name order (none is no error). Bad lines are skipped
// with a warning; false with `error` when a file cannot be read.
bool read_messages(const std::string& data_dir, std::vector<Message>& out,
                   std::vector<std::string>& warnings, std::string* error);

// The Arabic side as runs of Arabic words (converter bytes), broken where the message holds a
// Latin word, a number or anything else that is not Arabic; punctuation around words is dropped.
std::vector<std::vector<std::string>> arabic_runs(const std::string& arabic_utf8);

// A Franco word of a message and the Arabic word it lines up with (converter bytes).
struct AlignedWord {
  std::string franco, arabic;
};

// The word pairs of a message whose two sides have the same number of words (a detached article
// joined to its word, as the converter reads it); empty when they do not line up.
std::vector<AlignedWord> aligned_words(const Message& message);

}  // namespace lomvar::words::train
