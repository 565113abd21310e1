# Prints the names of the collections that a published .blend holds, read
# through the library reader in link mode without requesting any of them.
# The file's path is the only value and arrives as Base64 text.
import base64
import json

import bpy

source = base64.b64decode("@VARNEO_SOURCE_PATH_BASE64@").decode("utf-8")
with bpy.data.libraries.load(source, link=True) as (data_from, data_to):
    names = sorted({name for name in data_from.collections if name})
print("VARNEO_COLLECTIONS::" + json.dumps(names, ensure_ascii=False))
