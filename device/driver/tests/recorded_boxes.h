// The module's boxes (DE550TestHookSetMessageBox), from any thread: each
// recorded as "caption: text" and answered IDOK.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

class RecordedBoxes {
public:
    static int WINAPI Record(HWND, LPCSTR text, LPCSTR caption, UINT)
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_boxes.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
        return IDOK;
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> lock(s_lock);
        s_boxes.clear();
    }
    static std::vector<std::string> Taken()
    {
        std::lock_guard<std::mutex> lock(s_lock);
        return s_boxes;
    }

private:
    static inline std::mutex s_lock;
    static inline std::vector<std::string> s_boxes;
};
