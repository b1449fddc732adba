// The result file of a test: its 120-byte header and its samples.
#pragma once
