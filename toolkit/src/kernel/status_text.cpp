/*
 * Turns a status code into English text through one switch; every case but out-of-memory returns a
 * string literal, which stays valid for the whole run.
 */
#include <string>

#include "memory_budget.h"
#include "toolkit_records.h"

const char *tk_status_text(int status) {
    switch (status) {
        case TK_SUCCESS:
            return "success";
        case TK_FAILURE:
            return "the operation failed";
        case TK_ERR_NO_MEMORY: {
            // The budget's figures, and what the thread's load asked for.
            thread_local std::string text;
            // Built anew on each call, so the text carries the budget's figures as they stand now,
            // not those of the thread's previous call.
            text =
                std::string("out of memory, or the picture is larger than the toolkit allows (") +
                memoryBudgetText() + ")";
            // Points into this thread's own string: it outlives the return, but only until the
            // thread asks for this status again or ends, so copy it to keep it.
            return text.c_str();
        }
        case TK_ERR_NO_CODEC:
            return "the codec module for this format cannot be opened";
        case TK_ERR_NO_BITMAP:
            return "the bitmap handle holds no bitmap";
        case TK_ERR_FILE_CORRUPT:
            return "the file is damaged";
        case TK_ERR_FILE_FORMAT:
            return "not a format the toolkit reads";
        case TK_ERR_FILE_OPEN:
            return "the file cannot be opened";
        case TK_ERR_FILE_READ:
            return "the file cannot be read";
        case TK_ERR_FILE_WRITE:
            return "the file cannot be written";
        case TK_ERR_INVALID_PARAM:
            return "invalid argument";
        case TK_ERR_STRUCT_SIZE:
            return "a record of the wrong size";
        case TK_ERR_BPP:
            return "the format cannot be written at that number of bits per pixel";
        case TK_ERR_INCOMPLETE:
            return "the file ends before its picture is complete";
        // Also catches codes added without a case here, so the result is never null.
        default:
            return "unknown status";
    }
}
