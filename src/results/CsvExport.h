// The CSV export of a test record.
#pragma once
