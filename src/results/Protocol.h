// The printed loading protocol: its heading and its page layout.
#pragma once
