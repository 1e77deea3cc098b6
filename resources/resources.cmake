# The resources every plug-in carries: the About box (dialog 103) and its
# picture, the panel's manual icon and logo. This is their one declaration:
# the build writes it into each plug-in's Windows resource script, into the
# table embedded in plug-ins on other systems, and into kes_resource_ids.h,
# which gives the frame the ids (resources/CMakeLists.txt).
#
# Texts are the contents of C string literals: "\\256" is the byte 0xAE, the
# registered sign in the ANSI code page.

# The maker's web address: the caption of the About box's web button and
# what the button opens. A reserved example domain.
set(KES_WEB_ADDRESS "www.example.com")

kes_bitmap(KES_IDB_TITLE 106 bitmaps/title.bmp)        # 300 x 225, 256 colours
kes_bitmap(KES_IDB_MANUAL 777 bitmaps/manual_icon.bmp) # 20 x 24, 16 colours, key colour top left
kes_bitmap(KES_IDB_LOGO 778 bitmaps/logo.bmp)          # 33 x 24, 24-bit

# Pop-up window with caption, system menu and modal frame, font from the template.
kes_dialog(KES_IDD_ABOUT 103 CAPTION "About" STYLE 0x80C800C0 SIZE 256 239 FONT 8 "MS Sans Serif")
# Controls in template order, which is the buttons' tab order. Styles:
# visible child windows, tab stops on the buttons.
kes_control(KES_IDD_ABOUT ID 1 CLASS Button STYLE 0x50010001 TEXT "OK" AT 171 218 50 14)    # default push button
kes_control(KES_IDD_ABOUT ID 2 CLASS Button STYLE 0x50010000 TEXT "Cancel" AT 118 218 50 14)
kes_control(KES_IDD_ABOUT ID -1 CLASS Static STYLE 0x5000000E TEXT "#106" AT 27 7 200 138)  # bitmap 106
kes_control(KES_IDD_ABOUT ID 1001 NAME KES_IDC_WEB CLASS Button STYLE 0x50010000 TEXT "${KES_WEB_ADDRESS}" AT 33 218 82 14)
kes_control(KES_IDD_ABOUT ID -1 CLASS Static STYLE 0x50020001
            TEXT "Kestrivale KesTools for Adobe\\256  After Effects " AT 7 152 242 8) # centred
